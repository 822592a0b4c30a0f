/*
 * Lets handler code run against scripted answers instead of a compute service. A single macro
 * produces, for each operation, a settable function and the override that calls it, so all
 * operations behave alike. A handler's call enters the override, is recorded, and gets back
 * whatever the test's function returns, success or error, unchanged.
 */
#pragma once
// A compute client for handler tests: every operation answers through a
// function the test sets (On<Operation>), records its name in `calls`,
// and fails with "unexpected call" when the test set none.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "client/compute/compute_client.h"

namespace vt::plugin::commands::kx::compute::fakes {

namespace cc = client::compute;

// Handlers take their client as a std::unique_ptr, so a test that wants to read the record after a
// run has to keep a raw pointer from before the hand-over, valid only while the handler keeps the
// client alive.
class FakeComputeClient final : public cc::ComputeClient {
 public:
  // Names in call order across all operations, with repeats kept: GetKeys twice and then
  // DeleteKeysID gives "GetKeys", "GetKeys", "DeleteKeysID". Calls to operations without a
  // function are in it too, since the name is added before that check.
  std::vector<std::string> calls;

// VT_FAKE_OP(GetKeys, GetKeysOK) yields the member OnGetKeys and the override
// GetKeys(cc::GetKeysParams&), which returns a cc::GetKeysOK or a client::Error. The function gets
// the caller's own parameter object, so a test can check what the handler filled in. The test for
// an empty function has to come before the call, because calling an empty std::function throws
// std::bad_function_call instead of returning an error.
#define VT_FAKE_OP(Name, Success)                                                               \
  std::function<std::expected<cc::Success, client::Error>(cc::Name##Params&)> On##Name;         \
  std::expected<cc::Success, client::Error> Name(cc::Name##Params& params) override {           \
    calls.push_back(#Name);                                                                     \
    if (!On##Name)                                                                              \
      return std::unexpected(client::Error(client::ErrorKind::kAPI, "unexpected call " #Name)); \
    return On##Name(params);                                                                    \
  }
  // The success type is spelled out because its ending does not follow from the verb: PatchKeysID
  // ends in OK, but PatchInstancesInstanceIDVolumeAttachmentsID in Created. Since the macro marks
  // each method as an override, a name or type that differs from the interface fails to compile. A
  // pure virtual operation added to the interface needs a line here, or the fake becomes abstract
  // and tests can no longer create it.
  VT_FAKE_OP(DeleteImagesID, DeleteImagesIDNoContent)
  VT_FAKE_OP(DeleteInstancesID, DeleteInstancesIDNoContent)
  VT_FAKE_OP(DeleteInstancesInstanceIDActionsID, DeleteInstancesInstanceIDActionsIDNoContent)
  VT_FAKE_OP(DeleteInstancesInstanceIDNetworkInterfacesID,
             DeleteInstancesInstanceIDNetworkInterfacesIDNoContent)
  VT_FAKE_OP(
      DeleteInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddress,
      DeleteInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddressNoContent)
  VT_FAKE_OP(DeleteInstancesInstanceIDVolumeAttachmentsID,
             DeleteInstancesInstanceIDVolumeAttachmentsIDNoContent)
  VT_FAKE_OP(DeleteKeysID, DeleteKeysIDNoContent)
  VT_FAKE_OP(GetImages, GetImagesOK)
  VT_FAKE_OP(GetImagesID, GetImagesIDOK)
  VT_FAKE_OP(GetInstanceProfiles, GetInstanceProfilesOK)
  VT_FAKE_OP(GetInstanceProfilesName, GetInstanceProfilesNameOK)
  VT_FAKE_OP(GetInstances, GetInstancesOK)
  VT_FAKE_OP(GetInstancesID, GetInstancesIDOK)
  VT_FAKE_OP(GetInstancesInstanceIDActions, GetInstancesInstanceIDActionsOK)
  VT_FAKE_OP(GetInstancesInstanceIDActionsID, GetInstancesInstanceIDActionsIDOK)
  VT_FAKE_OP(GetInstancesInstanceIDInitialization, GetInstancesInstanceIDInitializationOK)
  VT_FAKE_OP(GetInstancesInstanceIDNetworkInterfaces, GetInstancesInstanceIDNetworkInterfacesOK)
  VT_FAKE_OP(GetInstancesInstanceIDNetworkInterfacesID, GetInstancesInstanceIDNetworkInterfacesIDOK)
  VT_FAKE_OP(GetInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIps,
             GetInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsOK)
  VT_FAKE_OP(GetInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddress,
             GetInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddressOK)
  VT_FAKE_OP(GetInstancesInstanceIDVolumeAttachments, GetInstancesInstanceIDVolumeAttachmentsOK)
  VT_FAKE_OP(GetInstancesInstanceIDVolumeAttachmentsID, GetInstancesInstanceIDVolumeAttachmentsIDOK)
  VT_FAKE_OP(GetKeys, GetKeysOK)
  VT_FAKE_OP(GetKeysID, GetKeysIDOK)
  VT_FAKE_OP(PatchImagesID, PatchImagesIDOK)
  VT_FAKE_OP(PatchInstancesID, PatchInstancesIDOK)
  VT_FAKE_OP(PatchInstancesInstanceIDNetworkInterfacesID,
             PatchInstancesInstanceIDNetworkInterfacesIDCreated)
  VT_FAKE_OP(PatchInstancesInstanceIDVolumeAttachmentsID,
             PatchInstancesInstanceIDVolumeAttachmentsIDCreated)
  VT_FAKE_OP(PatchKeysID, PatchKeysIDOK)
  VT_FAKE_OP(PostImages, PostImagesCreated)
  VT_FAKE_OP(PostInstances, PostInstancesCreated)
  VT_FAKE_OP(PostInstancesInstanceIDActions, PostInstancesInstanceIDActionsCreated)
  VT_FAKE_OP(PostInstancesInstanceIDNetworkInterfaces,
             PostInstancesInstanceIDNetworkInterfacesCreated)
  VT_FAKE_OP(PostInstancesInstanceIDVolumeAttachments,
             PostInstancesInstanceIDVolumeAttachmentsCreated)
  VT_FAKE_OP(PostKeys, PostKeysCreated)
  VT_FAKE_OP(PutInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddress,
             PutInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddressCreated)
#undef VT_FAKE_OP
};

}  // namespace vt::plugin::commands::kx::compute::fakes
