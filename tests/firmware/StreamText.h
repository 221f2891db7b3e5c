// The whole content of an open stream, read from its start.
#pragma once

#include <cstdio>
#include <string>

std::string StreamText(std::FILE* file);
