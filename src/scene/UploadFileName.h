#pragma once

#include <string>

/// A file name that object storage accepts, made from `fileName` (UTF-8):
/// "ı"/"İ" become "i"/"I", accents are dropped (compatibility decomposition,
/// combining marks removed), white space becomes "_", a few letters are
/// transliterated (Æ→AE, Ø→O, ß→ss, æ→ae, ð→d, ø→o, þ→th, Đ→D, đ→d, Ł→L,
/// ł→l, Œ→OE, œ→oe), ASCII letters, digits, "-", "." and "_" stay, and
/// everything else is removed. When the part before the last "." then holds no
/// letter or digit it becomes "file". Examples: "Müller Kopf (1).vtp" →
/// "Muller_Kopf_1.vtp", "___.vtp" → "file.vtp", "scan" → "scan".
/// Pure; any thread.
std::string uploadFileName(const std::string& fileName);
