// The search's and the think course's reports written as lines of the protocol in use: UCI's
// "info" and "bestmove" lines, or xboard's thinking lines and "move".
#pragma once

// Points the search's report sink at these writers; part of the start-up.
void install_report_sink();
