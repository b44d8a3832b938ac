// Whether the windowing library draws with the application's widget style (the themed look) or in the
// classic look of its own.  Thread-safe.
#pragma once

// True when a widget application with a style is running.
bool ThemesActive();
