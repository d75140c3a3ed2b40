// The main menu: 26 items [A]..[Z] on one screen, each with its setting's current value, and
// what each item's key does to the record in memory.
#pragma once

#include <string>

#include "common/config_record.h"

// The text attribute of every field being typed in (bright white on black).
constexpr uint8_t kFieldAttribute = 15;

// Draws the main screen: title, the items at their places with their values, the prompt.
void DrawMainScreen(const ConfigRecord& config);

// Carries out item key ('A'..'Z') on the record; prompts appear at the cursor.
void MainMenuItem(ConfigRecord& config, char key);

// The main loop: draws, reads an item key, acts, until ESC. Changes the record in memory only.
void MainMenu(ConfigRecord& config);

// The texts the screen shows for the settings whose value is a choice.
std::string YesNo(uint8_t flag);
std::string RulesText(const ConfigRecord& config);
std::string ProtocolText(const ConfigRecord& config);
std::string HangupText(uint8_t hangupOnUser);
std::string LogLevelText(uint8_t level);

// The cycles of the numeric items: up by one to the top, then back to the bottom.
uint8_t CycleUp(uint8_t value, uint8_t bottom, uint8_t top);
