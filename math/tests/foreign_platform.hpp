// The switch of the simulated foreign platform (foreign_platform.cpp).
#pragma once

extern bool simulate_foreign_platform;
