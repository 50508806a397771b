#pragma once
// The data-entry form: a column of labels and beside it a column of values, edited one field at a
// time over a saved screen. Enter accepts every field as it stands; Esc puts back the values the
// form opened with. Down and Tab move to the next field, Up and Shift-Tab to the previous one, both
// with wrap-around.
#include "toolkit/menu_record.h"

// The caller fills both records, sets Kinds and HelpProc, and lays the form out (FitFormWidths,
// CentreForm, CentreVertically). On return Keyboard.LastKey is KeyEnter (accepted) or KeyEsc (all
// Values and Texts as they were on opening), and the screen is as it was before.
void RunForm(MenuRecord& menu, FormFields& fields);
