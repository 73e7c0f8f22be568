// The unit table and the statements on it. A unit is a file read and written
// through its block buffer, or a device that reads and writes as the terminal.
#include "recordio/text_unit.h"

#include <unistd.h>

#include <array>
#include <memory>
#include <optional>

#include "recordio/block_buffer.h"
#include "recordio/console.h"
#include "recordio/device_names.h"
#include "runtime/file_system.h"
#include "runtime/interruption.h"
#include "runtime/run_failure.h"
#include "runtime/system_failure.h"
#include "runtime/terminal.h"

namespace dft {
namespace {

// One numbered connection: a file through its block buffer, or a device
// through a terminal channel of its own (the Console itself for "CON").
class TextUnit {
 public:
  TextUnit(int number, std::string name, DeviceKind device) : number_(number), name_(std::move(name)), device_(device) {}

  int number() const { return number_; }
  const std::string& name() const { return name_; }
  bool isDevice() const { return device_ != DeviceKind::None; }
  const std::optional<FileIdentity>& identity() const { return identity_; }
  RecordSource* fileSource() { return file_.get(); }

  void connectFile(int handle, bool created) {
    identity_ = fileSystem().identity(handle);
    file_ = std::make_unique<BlockBuffer>(handle, name_, created);
  }

  // `handle` is the device opened by its path, or -1 for a standard channel.
  void connectDevice(int handle) {
    handle_ = handle;
    if (device_ == DeviceKind::Console) return;
    int fd = device_ == DeviceKind::StandardError ? STDERR_FILENO : handle;
    channelIsTerminal_ = isTerminal(fd);
    channel_ = std::make_unique<ConsoleChannel>(fd, fd, channelIsTerminal_, name_);
  }

  void read(std::span<const FreeTarget> targets) {
    if (file_) return readFreeForm(*file_, targets);
    if (channel_) return channel_->readValues(targets, channelIsTerminal_);
    console().readValues(targets);
  }

  void write(std::string_view text) {
    pollInterruption();
    if (file_) return file_->write(text);
    if (channel_) return channel_->writeRecord(text);
    console().writeRecord(text);
  }

  void rewind() {
    if (!file_) failStatement(StatementKind::Rewind, FailureNumber::RewindDevice, name_);
    file_->rewind();
  }

  // The standard channels behind "CON" and "ERR" stay open.
  std::optional<FailureNumber> close() {
    std::optional<FailureNumber> failure = file_ ? file_->close() : std::nullopt;
    if (handle_ >= 0) fileSystem().close(handle_);
    handle_ = -1;
    return failure;
  }

 private:
  int number_;
  std::string name_;
  DeviceKind device_;
  std::optional<FileIdentity> identity_;
  std::unique_ptr<BlockBuffer> file_;
  int handle_ = -1;  // a device opened by its path
  std::unique_ptr<ConsoleChannel> channel_;
  bool channelIsTerminal_ = false;
};

// The connected units, at most MAX_UNITS, each number at most once.
class UnitTable {
 public:
  TextUnit* find(int number) {
    for (auto& entry : entries_) {
      if (entry && entry->number() == number) return entry.get();
    }
    return nullptr;
  }

  // A unit that must be connected for a read or a write statement.
  TextUnit& connected(int number, StatementKind kind) {
    TextUnit* unit = find(number);
    if (unit == nullptr) failStatement(kind, FailureNumber::InvalidRequest, std::to_string(number));
    return *unit;
  }

  std::unique_ptr<TextUnit>* freeEntry() {
    for (auto& entry : entries_) {
      if (!entry) return &entry;
    }
    return nullptr;
  }

  // Refuses a file another unit is connected to, by name or by identity;
  // any number of units may share the null device.
  void checkNotConnectedElsewhere(int number, const std::string& name, DeviceKind device) {
    if (device == DeviceKind::Null) return;
    std::optional<FileIdentity> identity = device == DeviceKind::None ? fileSystem().identity(name) : std::nullopt;
    for (auto& entry : entries_) {
      if (!entry || entry->number() == number) continue;
      bool sameName = equalsIgnoringCase(entry->name(), name);
      bool sameFile = identity && entry->identity() && *identity == *entry->identity();
      if (sameName || sameFile) failStatement(StatementKind::Open, FailureNumber::NameConnected, name);
    }
  }

  // Takes the unit out of the table before closing it, so a unit whose close
  // fails is never closed twice. Returns the failure of its last write-out.
  std::optional<std::pair<std::string, FailureNumber>> close(std::unique_ptr<TextUnit>& entry) {
    std::unique_ptr<TextUnit> unit = std::move(entry);
    if (std::optional<FailureNumber> failure = unit->close()) return std::make_pair(unit->name(), *failure);
    return std::nullopt;
  }

  std::array<std::unique_ptr<TextUnit>, MAX_UNITS>& entries() { return entries_; }

 private:
  std::array<std::unique_ptr<TextUnit>, MAX_UNITS> entries_;
};

UnitTable unitTable;

std::unique_ptr<TextUnit> connect(int unitNumber, const std::string& name, DeviceKind device) {
  auto unit = std::make_unique<TextUnit>(unitNumber, name, device);
  const char* path = device == DeviceKind::None ? name.c_str() : devicePath(device);
  if (path == nullptr) {
    unit->connectDevice(-1);
    return unit;
  }
  FileAccess access;
  bool created = false;
  // A device is taken as existing: a missing one is not created as a file.
  FileResult opened = device == DeviceKind::None ? fileSystem().open(path, access, created)
                                                 : fileSystem().openExisting(path, access);
  if (opened.error != 0) failStatement(StatementKind::Open, openFailure(opened.error), name);
  int handle = static_cast<int>(opened.count);
  if (device == DeviceKind::None) {
    unit->connectFile(handle, created);
  } else {
    unit->connectDevice(handle);
  }
  return unit;
}

}  // namespace

void openUnit(int unitNumber, std::string_view nameText) {
  std::string name = unitFileName(unitNumber, nameText);
  DeviceKind device = deviceOf(name);
  unitTable.checkNotConnectedElsewhere(unitNumber, name, device);
  if (TextUnit* connected = unitTable.find(unitNumber)) {
    if (equalsIgnoringCase(connected->name(), name)) return;
    closeUnit(unitNumber);
  }
  std::unique_ptr<TextUnit>* entry = unitTable.freeEntry();
  if (entry == nullptr) failStatement(StatementKind::Open, FailureNumber::TooManyUnits, name);
  *entry = connect(unitNumber, name, device);
}

void rewindUnit(int unitNumber) {
  if (TextUnit* unit = unitTable.find(unitNumber)) unit->rewind();
}

void closeUnit(int unitNumber) {
  for (auto& entry : unitTable.entries()) {
    if (!entry || entry->number() != unitNumber) continue;
    if (auto failure = unitTable.close(entry)) failStatement(StatementKind::Close, failure->second, failure->first);
    return;
  }
}

void writeUnitRecord(int unitNumber, std::string_view text) {
  unitTable.connected(unitNumber, StatementKind::Write).write(text);
}

void readUnit(int unitNumber, std::span<const FreeTarget> targets) {
  unitTable.connected(unitNumber, StatementKind::Read).read(targets);
}

RecordSource* unitRecordSource(int unitNumber) {
  TextUnit* unit = unitTable.find(unitNumber);
  return unit ? unit->fileSource() : nullptr;
}

bool unitIsRegularFile(int unitNumber) {
  TextUnit* unit = unitTable.find(unitNumber);
  return unit && unit->fileSource() && unit->identity().has_value();
}

void closeAllUnits() {
  for (auto& entry : unitTable.entries()) {
    if (!entry) continue;
    if (auto failure = unitTable.close(entry)) reportStatement(StatementKind::Close, failure->second, failure->first);
  }
}

}  // namespace dft
