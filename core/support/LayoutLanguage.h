// The layout language of the installation: item 1 of string list 17000 ("English",
// "Japanese", ...). It chooses paper tables, units and the folder of user-defined sizes.
#pragma once

// Whether the layout language is exactly `language`.
bool IsLayoutLanguage(const char* language);
