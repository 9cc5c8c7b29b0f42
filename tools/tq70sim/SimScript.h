// Script files of the simulated probe (format at the top of SimScript.cpp and in tq70-sim --help).
#pragma once

#include <string>

namespace tq70sim {

class SimEngine;

extern const char* const kScriptHelp;

// Applies every directive of the text to the engine; false with a message naming the line on the first error.
bool applyScript(const std::string& text, SimEngine& engine, std::string* error);
bool applyScriptFile(const std::string& path, SimEngine& engine, std::string* error);

} // namespace tq70sim
