// twstatus's two forms: a table for people, one JSON array for scripts.
#pragma once

#include <string>
#include <vector>

#include "tools/twstatus/node_status.h"

namespace tw::status {

std::string FormatTable(const std::vector<NodeStatus>& nodes);
std::string FormatJson(const std::vector<NodeStatus>& nodes);

}  // namespace tw::status
