#include "companion/companion_job.h"

#include "os/files.h"
#include "os/process.h"
#include "platform/registry.h"

namespace vt {

namespace {

const Text kOfferKey = u"Software\\Vantor\\Vantor Toolbar\\Branding";

os::DWORD ReadFlag(const Text& name) {
  RegKey key;
  key.Open(os::HKEY_LOCAL_MACHINE, kOfferKey, os::KEY_READ);
  os::DWORD value = key.GetDword(name, 0);
  key.Close();
  return value;
}

void WriteFlag(const Text& name, os::DWORD value) {
  RegKey key;
  key.Create(os::HKEY_LOCAL_MACHINE, kOfferKey, os::KEY_WRITE);
  key.SetDword(name, value);
  key.Close();
}

}  // namespace

CompanionJob::CompanionJob() : productName(u"kwx") {}

CompanionJob::~CompanionJob() {
  if (workerThread != nullptr) {
    os::CloseHandle(workerThread);
  }
}

bool CompanionJob::EvaluateOffer() {
  if (offerAvailable) {
    offerCode = kOfferAvailable;
    return true;
  }
  if (offerBlocked) {
    offerCode = kOfferBlocked;
  }
  return false;
}

void CompanionJob::Shutdown() {
  stopRequested = true;
  if (workerThread != nullptr) {
    os::WaitForSingleObject(workerThread, kShutdownWaitMs);
    os::CloseHandle(workerThread);
    workerThread = nullptr;
  }
  SaveOfferFlags();
}

void CompanionJob::SaveOfferFlags() {
  WriteOfferCode(offerCode);
  WriteSucceeded(succeeded);
  WriteDataReported(false);
}

os::LONG CompanionJob::ReadOfferCode() {
  os::DWORD code = ReadFlag(u"KwxOffer");
  // Codes from 13 on were never ours to keep; they read as an available offer.
  return code >= 13 ? kOfferAvailable : static_cast<os::LONG>(code);
}

void CompanionJob::WriteOfferCode(os::LONG code) {
  if (ReadDataReported() && code != ReadOfferCode()) {
    WriteDataReported(false);
  }
  WriteFlag(u"KwxOffer", static_cast<os::DWORD>(code));
}

void CompanionJob::WriteSucceeded(bool flag) { WriteFlag(u"KwxSucceeded", flag ? 1 : 0); }

bool CompanionJob::ReadDataReported() { return ReadFlag(u"KwxDataReported") != 0; }

void CompanionJob::WriteDataReported(bool flag) { WriteFlag(u"KwxDataReported", flag ? 1 : 0); }

}  // namespace vt
