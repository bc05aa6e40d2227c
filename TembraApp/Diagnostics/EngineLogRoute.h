#pragma once

// The speech engine logs through its own logger; the application sends those lines through its
// redacting logger, into the same rolling file as everything else.

namespace TembraApp {

// Replaces the engine logger's callback: every line the engine's level lets through is written
// at info level under the engine's category, "Tessaron".
void routeEngineLogging();

// Installs the speech package's log sink: every message of the package's loggers is written under
// "Sonarith.<category>" at the nearest level (notice as info, fault as error). The package writes
// its warnings and worse to standard error itself.
void routeSpeechPackageLogging();

}  // namespace TembraApp
