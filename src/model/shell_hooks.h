#pragma once
// What the main window starts in the model catalogue and parameter sets.

void POR_trvR();               // the start-up model's power-on defaults (model code 25)
void Model_select(int index);  // a Models menu item was chosen
void tbLvcancel_Click();       // cancel pending edits
