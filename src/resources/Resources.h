#pragma once

namespace ortivex {

/// Registers the program's compiled-in Qt resources (translations, texts,
/// images, mesh models). Safe to call any number of times and from any thread; code that
/// reads ":/src/resources/..." calls it before its first read, so resources
/// are present even when no static initialiser of the resource objects ran.
void initResources();

} // namespace ortivex
