#pragma once

// Where an installed copy of the library keeps its resource bundle.
//
// In the source tree this header declares nothing: programs built with the
// library's own build find the bundle next to themselves. Installing the
// library writes this header anew with the folder of the installed bundle,
// so that every program compiled against the installed headers (through the
// CMake package or pkg-config) registers that folder before main runs and
// finds the detector's models without any setting (see platform/Bundle.h).
