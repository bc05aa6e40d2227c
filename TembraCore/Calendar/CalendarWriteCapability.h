#pragma once

#include <optional>
#include <set>
#include <string>

#include "TembraCore/Auth/ScopeSatisfaction.h"
#include "TembraCore/Calendar/LocalCalendarStore.h"
#include "TembraCore/Models/AccountRecords.h"

// Whether a connected source's grant lets the system write its events.
namespace TembraCore::CalendarWriteCapability {

// What a Google grant needs for writing: the events scope.
const std::set<ScopeSatisfaction::Scope>& writeScopes();

// The account's granted scopes cover `writeScopes`; an empty or absent scope text never does.
bool canWrite(const ConnectedAccount& account);
bool canWrite(const std::optional<std::string>& grantedScopes);
// A local source needs full access to the local store; any other provider its Google grant.
bool canWrite(const ConnectedAccount& account, LocalCalendarAuthorization localAuthorization);

}  // namespace TembraCore::CalendarWriteCapability
