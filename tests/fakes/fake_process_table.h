#pragma once
// A process table the test fills: each process has the identity the end
// action checks again, and counts the end signals it was sent.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "engine/end_processes.h"

namespace vl {
namespace test {

class FakeProcessTable final : public ProcessTable {
 public:
  struct Proc {
    ProcIdentity id;
    int terms = 0;
  };
  std::map<std::int32_t, Proc> procs;
  std::uint32_t uid = 1000;

  std::uint32_t ownUid() const override { return uid; }
  bool runningAsRoot() const override { return false; }
  std::unique_ptr<ProcHandle> open(std::int32_t pid) override {
    auto it = procs.find(pid);
    if (it == procs.end()) return nullptr;
    return std::make_unique<Handle>(it->second);
  }

 private:
  struct Handle final : ProcHandle {
    explicit Handle(Proc& p) : p(p) {}
    std::optional<ProcIdentity> identity() const override { return p.id; }
    bool terminate() override {
      ++p.terms;
      return true;
    }
    Proc& p;
  };
};

}  // namespace test
}  // namespace vl
