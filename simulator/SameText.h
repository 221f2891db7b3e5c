// Text compared as the instrument compares command words: ASCII letters without regard to case.
#pragma once

#include <string_view>

bool SameText(std::string_view a, std::string_view b);
