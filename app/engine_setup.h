// The web engine's configuration for this program: where web data lives, the home page, the
// sandbox and the program's own pages. Made once at start-up, before the first web control.
#pragma once

#include <memory>
#include <string>

#include "engine_rules.h"
#include "error.h"
#include "web_engine.h"

// The engine of each instance keeps its copy of the pages' localStorage in a folder of its own.
// The engine's processes cannot share one: a write to an origin that another instance's engine
// has written fails, and the engine then drops its whole copy of the origin from the page. The
// store every instance shares holds the storage and seeds each page as it starts, so the copy
// lives only as long as the instance: the folder is removed with this object, and one left by an
// instance that was killed is removed by the next start.
class InstanceStorageFolder {
 public:
  InstanceStorageFolder();
  ~InstanceStorageFolder();
  InstanceStorageFolder(const InstanceStorageFolder&) = delete;
  InstanceStorageFolder& operator=(const InstanceStorageFolder&) = delete;
  // "" when the folder could not be made (the engine then keeps the storage in its data folder).
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// The program's engine and the folder of the instance that it keeps the pages' localStorage in.
struct ProgramEngine {
  // Declared first, so that it goes after the engine that writes in it.
  InstanceStorageFolder storageFolder;
  std::unique_ptr<WebEngine> engine;
};

// Configures the engine, with hardware acceleration or without; the error says what the user should
// do when web content cannot run here (no sandbox, no folder for web data).
platform::Result<std::shared_ptr<ProgramEngine>> ConfigureEngine(bool hardwareAcceleration);
