/*
 * Lets a test state with gmock which reports it expects, in place of a real receiver behind the
 * event sink interface. The aliases keep commas and long types out of the macro arguments, while
 * the signatures stay those of the interface.
 */
#pragma once

#include <gmock/gmock.h>

#include "rimvault/Interfaces.h"

namespace test {

/// The backfill engine, for testing those that report to it.
class MockEngine : public ipcam::IRimVaultEventSink {
public:
    using Key = const ipcam::SDeviceKey&;
    using Operation = const ipcam::RetrieveOperationPtr&;
    using Text = const std::string&;

    // With no action set, gmock answers false here and in IsDeviceRecording.
    MOCK_METHOD(bool, OnDeviceRecording, (Key), (override));
    MOCK_METHOD(bool, IsDeviceRecording, (std::uint32_t), (const, override));
    MOCK_METHOD(void, OnDeviceConnectionChanged, (Key, ipcam::EDeviceConnection, KORVELPI::WallTime), (override));
    MOCK_METHOD(void, OnDeviceDisabled, (std::uint32_t), (override));
    MOCK_METHOD(void, OnReservationRequest, (const ipcam::Guid&, std::uint32_t), (override));
    MOCK_METHOD(void, OnOperationCompleted, (Operation), (override));
    MOCK_METHOD(void, OnOperationFailed, (Operation, Text, int), (override));
    MOCK_METHOD(void, OnOperationNotFilled, (Operation, Text), (override));
    // This and the three below are plain empty bodies: calls to them need no expectation and raise
    // no gmock warning.
    void OnDeviceDeleted(Key) override {}
    void DownloadGap(const ipcam::Guid&, Text, Text) override {}
    void OnReservationFailed(const ipcam::Guid&) override {}
    void OnFileDownloaded(Operation, const ipcam::SConvertRequest&) override {}
};

}  // namespace test
