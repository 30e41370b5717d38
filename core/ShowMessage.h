// How errors reach the user: a message code becomes an alert with texts from the framework's
// string lists. Until the alert windows exist, a message is recorded and written to the
// standard error stream so that nothing the user should see is lost silently.
#pragma once

// Shows the alert for `code`; 1 when the default button was pressed, 0 when the cancel
// button was pressed or nothing was shown.
short ShowMessage(short code, void* param, unsigned char textOnly, unsigned char);

namespace fv::messages {
// The code of the last message shown (0 when none), for tests.
short LastShownCode();
void ResetLastShownCode();
} // namespace fv::messages
