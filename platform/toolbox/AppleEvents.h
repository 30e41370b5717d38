// Apple Event Manager: descriptors, lists and records, Apple events with their attributes and
// parameters, event handlers, and sending events to other applications of this system.
//
// An application that installs a handler opens its event channel: a Unix-domain stream socket
// named by its process id in the private folder "quelmora-events" of the user's runtime folder.
// A sender finds the target process through the Process Manager, connects, makes sure the
// socket is held by that very process of the same user, and writes the event as one
// length-prefixed message; with kAEWaitReply it waits for the reply message, counting the
// time-out in ticks on the clock source. The receiver accepts peers of its own user only,
// reads messages on a thread of its own and posts each event to the event queue as a
// high-level event (kEventClassAppleEvent, kEventAppleEvent). The handler is called on the
// thread that runs the event loop: from the application target when the loop dispatches the
// event, or from AEProcessAppleEvent after WaitNextEvent returned it. Its reply goes back on
// the sender's connection. An event addressed to the current process is handed to its
// handler at once, without the channel.
//
// Descriptor data is kept as given, in host byte order: every application of this system
// runs on the same machine.
#pragma once

#include "toolbox/CarbonEvents.h"
#include "toolbox/Events.h"
#include "toolbox/MacTypes.h"

#include <cstdint>
#include <span>
#include <vector>

using DescType = ResType;
using AEKeyword = FourCharCode;
using AEEventClass = FourCharCode;
using AEEventID = FourCharCode;
using AEReturnID = SInt16;
using AETransactionID = SInt32;
using AESendMode = SInt32;
using AESendPriority = SInt16;
using SRefCon = void*;

struct OpaqueAEDataStorageType;
using AEDataStorage = OpaqueAEDataStorageType*;

// A descriptor owns its data: AEDisposeDesc releases it and leaves a null descriptor.
struct AEDesc {
    DescType descriptorType;
    AEDataStorage dataHandle;
};
using AEAddressDesc = AEDesc;
using AEDescList = AEDesc;
using AERecord = AEDesc;
using AppleEvent = AEDesc;

// Descriptor types (typeWildCard, typeChar, typeBoolean, typeSInt16, typeSInt32, typeUInt32 and
// typeType come with the Carbon Event Manager).
enum : DescType {
    typeNull = 'null',
    typeAEList = 'list',
    typeAERecord = 'reco',
    typeAppleEvent = 'aevt',
    typeTrue = 'true',
    typeFalse = 'fals',
    typeProcessSerialNumber = 'psn ',
    typeAppParameters = 'appa',
};

// Keywords of parameters and attributes.
enum : AEKeyword {
    keyDirectObject = '----',
    keyErrorNumber = 'errn',
    keyTransactionIDAttr = 'tran',
    keyReturnIDAttr = 'rtid',
    keyEventClassAttr = 'evcl',
    keyEventIDAttr = 'evid',
    keyAddressAttr = 'addr',
    keyOriginalAddressAttr = 'from',
};

// The core suite.
enum : FourCharCode {
    kCoreEventClass = 'aevt',
    kAEOpenApplication = 'oapp',
    kAEOpenDocuments = 'odoc',
    kAEPrintDocuments = 'pdoc',
    kAEQuitApplication = 'quit',
    kAEAnswer = 'ansr',
};

enum : AEReturnID {
    kAutoGenerateReturnID = -1,
};
enum : AETransactionID {
    kAnyTransactionID = 0,
};

// Send modes: one reply mode, plus interaction flags (accepted; nothing here interacts).
enum : AESendMode {
    kAENoReply = 0x00000001,
    kAEQueueReply = 0x00000002,
    kAEWaitReply = 0x00000003,
    kAENeverInteract = 0x00000010,
    kAECanInteract = 0x00000020,
    kAEAlwaysInteract = 0x00000030,
    kAECanSwitchLayer = 0x00000040,
};
enum : AESendPriority {
    kAENormalPriority = 0,
    kAEHighPriority = 1,
};
// Time-outs of AESend in ticks: the default one (about a minute) or none at all.
enum : SInt32 {
    kAEDefaultTimeout = -1,
    kNoTimeOut = -2,
};

enum : OSErr {
    connectionInvalid = -609,
    errAECoercionFail = -1700,
    errAEDescNotFound = -1701,
    errAECorruptData = -1702,
    errAEWrongDataType = -1703,
    errAENotAEDesc = -1704,
    errAEBadListItem = -1705,
    errAENotAppleEvent = -1707,
    errAEEventNotHandled = -1708,
    errAEReplyNotValid = -1709,
    errAEUnknownSendMode = -1710,
    errAETimeout = -1712,
    errAEUnknownAddressType = -1716,
    errAEHandlerNotFound = -1717,
    errAEIllegalIndex = -1719,
};

using AEEventHandlerProcPtr = OSErr (*)(const AppleEvent* theAppleEvent, AppleEvent* reply,
                                        SRefCon handlerRefcon);
using AEEventHandlerUPP = AEEventHandlerProcPtr;
// Idle and filter procedures are not supported: AESend takes null for both.
using AEIdleUPP = Boolean (*)(EventRecord* theEvent, SInt32* sleepTime, RgnHandle* mouseRgn);
using AEFilterUPP = Boolean (*)(EventRecord* theEvent, SInt32 returnID,
                                AETransactionID transactionID, const AEAddressDesc* sender);

AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr proc);
void DisposeAEEventHandlerUPP(AEEventHandlerUPP upp);

// Descriptors. A list, a record or an Apple event is made by its own call, not AECreateDesc.
void AEInitializeDesc(AEDesc* desc);
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
OSErr AEDisposeDesc(AEDesc* theAEDesc);
OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result);
// The size and bytes of a plain descriptor (0 and errAEWrongDataType for the others).
Size AEGetDescDataSize(const AEDesc* theAEDesc);
OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize);
// Coercions: any type to itself or typeWildCard; among typeBoolean, typeTrue, typeFalse,
// typeSInt16, typeSInt32, typeUInt32 and typeChar (decimal text) when the value fits; an Apple
// event to typeAppParameters (the launch parameters of an application).
OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result);

// Lists and records. Items are numbered from 1; AEPutPtr and AEPutDesc with index 0 or one
// past the end append. Factored lists are not supported (the factoring must be empty).
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord,
                   AEDescList* resultList);
OSErr AECountItems(const AEDescList* theAEDescList, long* theCount);
OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr,
               Size dataSize);
OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc);
OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType,
                  AEKeyword* theAEKeyword, DescType* typeCode, void* dataPtr, Size maximumSize,
                  Size* actualSize);
OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType,
                   AEKeyword* theAEKeyword, AEDesc* result);
// Keyed items of a record, or parameters of an Apple event.
OSErr AEPutKeyPtr(AERecord* theAERecord, AEKeyword theAEKeyword, DescType typeCode,
                  const void* dataPtr, Size dataSize);
OSErr AEPutKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
OSErr AEGetKeyPtr(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                   AEDesc* result);

// Apple events. The target is a typeProcessSerialNumber address (8 bytes); a return id of
// kAutoGenerateReturnID is replaced by a fresh one.
OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID,
                         const AEAddressDesc* target, AEReturnID returnID,
                         AETransactionID transactionID, AppleEvent* result);
OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode,
                    const void* dataPtr, Size dataSize);
OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
// Copies at most maximumSize bytes of the parameter, coerced to desiredType; *actualSize gets
// the whole size. errAEDescNotFound when the event has no such parameter.
OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                    DescType* actualType, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                     AEDesc* result);
// Attributes: class and id (typeType), address, return id (typeSInt16), transaction id
// (typeSInt32) and, on a received event, the sender's address (keyOriginalAddressAttr).
OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                        DescType desiredType, DescType* typeCode, void* dataPtr, Size maximumSize,
                        Size* actualSize);
OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                         DescType desiredType, AEDesc* result);

// Handlers, keyed by class and id (typeWildCard matches any). Installing one opens the event
// channel of the process. The application's handlers are looked up before the system's.
OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                            AEEventHandlerUPP handler, SRefCon handlerRefcon, Boolean isSysHandler);
OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                           AEEventHandlerUPP handler, Boolean isSysHandler);
// Handles the oldest received event of the high-level event record's class and id.
OSErr AEProcessAppleEvent(const EventRecord* theEventRecord);

// Sends an event. kAENoReply returns once the event is delivered (reply becomes a null
// descriptor); kAEWaitReply waits up to timeOutInTicks for the reply event ('aevt' 'ansr'),
// errAETimeout when it does not come. A handler's error reaches the reply as keyErrorNumber.
// procNotFound when the target process is not running, connectionInvalid when it cannot be
// reached (no event channel, or one held by another process or user).
OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode,
             AESendPriority sendPriority, SInt32 timeOutInTicks, AEIdleUPP idleProc,
             AEFilterUPP filterProc);

namespace fv::appleevents {

// The flat form of a descriptor (launch parameters, and the body of a channel message).
std::vector<uint8_t> FlattenDesc(const AEDesc& desc);
// Rebuilds a descriptor from its flat form, which must fill `bytes` exactly;
// errAECorruptData when it is damaged, too deep or too large.
OSErr UnflattenDesc(std::span<const uint8_t> bytes, AEDesc* result);

// Opens the current process's event channel (done by AEInstallEventHandler); noErr when it is
// open, else the reason it cannot be (the runtime folder is missing or not private).
OSErr OpenEventChannel();
// Closes the channel: the socket goes away and events not yet handled are dropped.
void CloseEventChannel();

} // namespace fv::appleevents
