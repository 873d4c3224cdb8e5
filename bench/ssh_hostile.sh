#!/bin/sh
# The SSH door's hostile crowd at full size: 500 connections that stop in the key exchange,
# 500 that fail to authenticate under --ssh-users, 300 that ask for exec, sftp and port
# forwarding, all at once, with a real caller among them (the test in the test command runs
# a smaller crowd). Prints the modem's memory before and with the crowd and how long the
# real caller waited for his RING.
#   bench/ssh_hostile.sh BUILD_DIR
build=${1:?usage: ssh_hostile.sh BUILD_DIR}
TW_HOSTILE_STUCK=${TW_HOSTILE_STUCK:-500} TW_HOSTILE_FAILING=${TW_HOSTILE_FAILING:-500} \
TW_HOSTILE_ASKING=${TW_HOSTILE_ASKING:-300} \
  exec "$build/tests/tools/twmodem/twmodem_tests" \
    --gtest_filter=TwmodemSsh.AHostileCrowdIsBoundedAndARealCallerGetsThrough
