// An enumerator of connection points or of connections: a copy of the items taken when it was
// made, walked with Next, Skip, Reset and Clone. An object of its own, holding the application.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "object_server.h"

class CEnumSnapshot : public CServedObject {
 public:
  // busInterface: com.merrowind.Quorvane.IEnumConnectionPoints or ...IEnumConnections; iid its
  // interface id; items: values of one type (kept referenced).
  CEnumSnapshot(CObjectServer& server, const char* busInterface, const char* iid, const char* itemType,
                std::vector<GVariant*> items, size_t position = 0);
  ~CEnumSnapshot() override;

  // Makes an enumerator whose one reference belongs to client; its path, or "" when it could not
  // be exported.
  static std::string Create(CObjectServer& server, const std::string& client, const char* busInterface, const char* iid,
                            const char* itemType, std::vector<GVariant*> items, size_t position = 0);

 protected:
  std::optional<std::string> InterfaceFor(const std::string& iid) const override;
  void OnCall(const platform::BusCall& call) override;

 private:
  void OnNext(const platform::BusCall& call);

  const char* m_busInterface;
  const char* m_iid;
  const char* m_itemType;
  std::vector<GVariant*> m_items;
  size_t m_position;
};
