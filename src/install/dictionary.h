// The hover dictionary: registering the file an install placed, keeping
// track of the files of earlier installs, and the download entry left for the
// toolbar to carry out.
//
// Everything lives under HKEY_CURRENT_USER: "DictDataPath", "DictionaryToLang"
// and "HoverDictionary" in the options key, dictionaries kept for other
// languages as "en2<language>" in the options key's "DictDataInfo", and the
// download entries in the "Status" and "Regpath" keys under "Downloads".
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// The dictionary step of the install, after the dictionary file (if any) has
// been copied. When a path was chosen and the dictionary was present, files
// away the previous dictionary, records the new path and language, sets
// "HoverDictionary" to 01 and leaves a download entry for the locale's
// address. Otherwise it only sets "HoverDictionary" to 00. Never fails the
// install; registry writes that fail leave their value missing.
void RegisterDictionary(const Text& installFolder, const Text& dictionaryPath, bool present,
                        const Text& locale);

// Before a dictionary for locale is recorded: when the language changes and
// no download is pending, files the current dictionary path under
// "en2<previous language>" (unless one is filed there already). Then, when
// "DictDataInfo" holds anything, deletes the file filed for locale (and its
// record) or, with the language unchanged or a download pending, the current
// dictionary file, and forgets every recorded download.
//
// A file is only deleted when its path names a file right inside
// installFolder and is not newDictionaryPath, the file this install has just
// placed (both compared without regard to case): a stale record must never
// cost the new dictionary or a file elsewhere.
void RetirePreviousDictionary(const Text& installFolder, const Text& locale,
                              const Text& newDictionaryPath);

// Records address under downloadsKey's "Status" with "NOT_STARTED" and under
// its "Regpath" with recordedValue (the options value that will hold the
// downloaded file's path), creating the keys. Write failures go unnoticed.
void RegisterDownload(os::HKEY root, const Text& downloadsKey, const Text& recordedValue,
                      const Text& address);

// The address of the dictionary for locale on the toolbar's web host.
Text DictionaryUrl(const Text& locale);

}  // namespace vt
