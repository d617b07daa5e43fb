// The one line a refused sound leaves on standard error: which resource and
// why, so that a game missing its sound can be told from a silent one.
#pragma once

// Writes `cannot load sound "name": reason` (reason is printf-style).
void ReportSoundRefused(const char* name, const char* reason, ...) __attribute__((format(printf, 2, 3)));
