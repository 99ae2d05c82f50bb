// The program's bundled resources.
#pragma once

// The folder of the bundle under which every resource of the program lies.
#define QUORVANE_RESOURCE_ROOT "/com/merrowind/Quorvane/"

#ifdef __cplusplus
extern "C" {
#endif

// Registers the bundle with GIO, once however often it is called, before the first resource is read.
void RegisterQuorvaneResources(void);

#ifdef __cplusplus
}
#endif
