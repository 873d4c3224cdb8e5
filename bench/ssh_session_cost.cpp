// What libssh's server session costs a connection that stops in the key exchange, in heap
// bytes (mallinfo2), step by step: ssh_new, ssh_bind_accept_fd, and the first round of the
// key exchange once the client's version line is there (libssh reads it into its socket's
// input buffer and sends its own version line and KEXINIT). The SSH door cannot hold less
// than this for such a connection.
//   g++ -O2 bench/ssh_session_cost.cpp -o /tmp/ssh_session_cost -lssh && /tmp/ssh_session_cost [N]
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

static long HeapInUse() { return static_cast<long>(mallinfo2().uordblks); }

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 200;
  ssh_init();
  ssh_key key = nullptr;
  ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key);
  ssh_bind bind = ssh_bind_new();
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key);
  std::vector<int> clients;
  std::vector<ssh_session> sessions;
  long made = 0, accepted = 0, started = 0;
  for (int i = 0; i <= n; ++i) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) break;
    static const char kVersion[] = "SSH-2.0-stuck\r\n";
    if (write(pair[1], kVersion, sizeof kVersion - 1) < 0) break;
    const long before = HeapInUse();
    ssh_session s = ssh_new();
    const long afterNew = HeapInUse();
    ssh_bind_accept_fd(bind, s, pair[0]);
    const long afterAccept = HeapInUse();
    ssh_set_blocking(s, 0);
    ssh_handle_key_exchange(s);  // reads the version line, sends ours and the KEXINIT
    ssh_handle_key_exchange(s);
    const long afterKex = HeapInUse();
    if (i > 0) {  // the first one pays for libssh's own start
      made += afterNew - before;
      accepted += afterAccept - afterNew;
      started += afterKex - afterAccept;
    }
    clients.push_back(pair[1]);
    sessions.push_back(s);
  }
  std::printf("a session stopped in the key exchange, heap bytes each over %d: ssh_new %ld, "
              "accept_fd %ld, the first round %ld; %ld in all\n",
              n, made / n, accepted / n, started / n, (made + accepted + started) / n);
  return 0;
}
