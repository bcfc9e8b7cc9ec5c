#pragma once

class DisplayPlatform;

// A start refused for want of a display the program can draw on: the
// message on the terminal always, and in a box with the product's title
// where one can show (a Wayland desktop, an X display). Returns the
// program's exit status, 1.
//
// Test hook: with TESSIV_TEST_ACCEPT_DISPLAY_MESSAGE set the box accepts
// itself once shown, so a test sees it end without input. It can only
// accept.
int refuseStartForDisplay(int argc, char **argv, const DisplayPlatform &display);
