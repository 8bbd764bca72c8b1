/*
 * Owns the parameters in a vector and finds them through a map from identifier to vector index.
 * Identifiers are registered with the automation delegate as parameters are added and unregistered
 * before they are destroyed.
 */
#include "platform/aax/AAX_CParameterManager.h"

#include "platform/aax/AAX_IController.h"

AAX_CParameterManager::~AAX_CParameterManager() { Uninitialize(); }

void AAX_CParameterManager::Initialize(AAX_IAutomationDelegate* delegate) { delegate_ = delegate; }

void AAX_CParameterManager::Uninitialize() {
    // Must run before the delegate is cleared, since unregisterAll does nothing without one. That
    // also makes a second call, such as the destructor's, harmless.
    unregisterAll();
    delegate_ = nullptr;
}

void AAX_CParameterManager::unregisterAll() {
    if (!delegate_) return;
    for (auto& parameter : parameters_) {
        delegate_->UnregisterParameter(parameter->Identifier());
        parameter->SetAutomationDelegate(nullptr);
    }
}

bool AAX_CParameterManager::AddParameter(std::unique_ptr<AAX_IParameter> parameter) {
    if (!parameter) return false;
    if (!parameter->Identifier() || byId_.count(parameter->Identifier())) return false;
    if (delegate_) {
        parameter->SetAutomationDelegate(delegate_);
        delegate_->RegisterParameter(parameter->Identifier());
    }
    // Runs before the move, which empties the pointer. The index is the size before the push, so
    // the first parameter gets 0.
    byId_.emplace(std::string_view(parameter->Identifier()), int32_t(parameters_.size()));
    parameters_.push_back(std::move(parameter));
    return true;
}

void AAX_CParameterManager::RemoveAllParameters() {
    unregisterAll();
    // The keys view the parameters' own strings, so they go first.
    byId_.clear();
    parameters_.clear();
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t index) const {
    if (index < 0 || index >= NumParameters()) return nullptr;
    return parameters_[size_t(index)].get();
}

int32_t AAX_CParameterManager::GetParameterIndex(AAX_CParamID id) const {
    if (!id) return -1;
    const auto found = byId_.find(std::string_view(id));
    return found == byId_.end() ? -1 : found->second;
}

// An unknown or null identifier gives index -1, which GetParameter turns into null.
AAX_IParameter* AAX_CParameterManager::GetParameterByID(AAX_CParamID id) const { return GetParameter(GetParameterIndex(id)); }
