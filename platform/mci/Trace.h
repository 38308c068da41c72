#pragma once
// One line for every device command and its result, in the interface's own
// words ("status position = 0x00020103"). Goes to the file named by
// QUORVANE_MCI_TRACE, and to a test's sink when one is installed.

#include <functional>
#include <string>

namespace mci {

void TraceCommand(const std::string& line);
// Behaviour tests read the device traffic through this; null removes it.
void SetTraceSink(std::function<void(const std::string&)> sink);

}  // namespace mci
