// The game's version string, shown in logs at start-up.
extern const char* const kTilvaneVersion = "0.1.0";
