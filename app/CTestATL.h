// An object of the served class CTestATL: no operations of its own; a dual interface without
// members answered from the type library, a connection-point container with one point for
// DTestATLEvents, and the web browser's event interface answered by the dual interface.
#pragma once

#include <string>

#include "connection_point.h"
#include "object_server.h"

class CTestATL : public CServedObject {
 public:
  // outer: the aggregating object, as its client and path, or empty for a plain object.
  CTestATL(CObjectServer& server, std::string outerClient, std::string outerPath);

  bool Export() override;
  void Unexport() override;
  void OnClientGone(const std::string& client) override;

 protected:
  std::optional<std::string> InterfaceFor(const std::string& iid) const override;
  void OnCall(const platform::BusCall& call) override;

 private:
  void OnDispatchCall(const platform::BusCall& call);
  void OnContainerCall(const platform::BusCall& call);

  // An aggregated object knows its outer object; all it answers is its own identity.
  std::string m_outerClient;
  std::string m_outerPath;
  CConnectionPoint m_connectionPoint;
};
