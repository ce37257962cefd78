#pragma once

// Sends every log line to stderr and to `corvane.log` in the application's data folder.
// Call once, after the application object has its name. Safe to call from any thread
// afterwards; lines from several threads never interleave.
void install_log_handler();
