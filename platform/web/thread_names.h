// The web build's C library declares pthread_setname_np but has neither it
// nor its reader, which the services use to name threads. Included ahead of
// the services' sources in the web build (see CMakeLists.txt).
#pragma once

#include <pthread.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
int pthread_getname_np(pthread_t thread, char* name, size_t size);
#ifdef __cplusplus
}
#endif
