// The game's random numbers: the C runtime's generator of the handheld's
// toolchain, reproduced exactly so that every start of the program lays out
// the same first game. The program never seeds it.
#pragma once

#include <cstdint>

// The next number, 0 to 2^31 - 1: the 64-bit state becomes
// state * 6364136223846793005 + 1 and bits 32 to 62 of it are returned.
int GameRand();

// Puts the generator back to its state at program start (tests only need it).
void GameRandRestart();

// base + (GameRand() % range), with the remainder of truncating division, so
// a negative range gives 0 to |range| - 1. A range of 0 has no spread: it
// still draws a number (the sequence moves on as for any draw) and gives base.
int RandomFrom(int base, int range);
