// The tiles' information overlay flag (Alt+Insert).
#include "client/mainwindow.h"

std::atomic<uint8_t> g_infoOverlay{0};
