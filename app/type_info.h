// The dual interface's dispatch answers, taken from the registered type library: loaded on first
// use and kept; while the library is not registered every dispatch call fails with the loading's
// error.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "bus_object.h"
#include "hresult.h"

class CTypeInfo {
 public:
  // Describes the interface of the library text whose id is iid; false (failure filled) when the
  // text is not a library or lacks that interface.
  static bool FromLibrary(const std::string& text, const char* iid, CTypeInfo* info, HResult* failure);

  void GetTypeInfo(const platform::BusCall& call) const;
  void GetIDsOfNames(const platform::BusCall& call) const;
  void Invoke(const platform::BusCall& call) const;

  // The dispatch id of a member (its place in the interface, from 1), 0 when it has none.
  int DispIdOf(const std::string& name) const;

 private:
  std::string m_name;
  std::string m_iid;
  std::string m_description;
  std::vector<std::string> m_members;
};

// The type information of ITestATLDual from the registered library; false with the loading's
// failure while there is none.
bool LoadDualTypeInfo(const CTypeInfo** info, HResult* failure);
