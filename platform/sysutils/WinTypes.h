#pragma once
// The few plain types of the process entry point.

using HINSTANCE = void*;
using LPSTR = char*;
#define WINAPI
constexpr int SW_SHOWNORMAL = 1;

// The program's entry point, called by the process start-up.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
