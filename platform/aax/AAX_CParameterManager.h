// The parameters of one plug-in instance, in the order they were added, found by identifier.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/aax/AAX_IParameter.h"

class AAX_IAutomationDelegate;

class AAX_CParameterManager {
public:
    AAX_CParameterManager() = default;
    ~AAX_CParameterManager();
    AAX_CParameterManager(const AAX_CParameterManager&) = delete;
    AAX_CParameterManager& operator=(const AAX_CParameterManager&) = delete;

    // Main thread: parameters added from now on get the delegate and are registered with it.
    void Initialize(AAX_IAutomationDelegate* delegate);
    // Main thread: unregisters every parameter and detaches the delegate.
    void Uninitialize();

    // Main thread: takes the parameter; one whose identifier is already present is dropped
    // (answers false).
    bool AddParameter(std::unique_ptr<AAX_IParameter> parameter);
    void RemoveAllParameters();

    // Any thread but the audio thread; the set only changes while the instance initialises.
    int32_t NumParameters() const { return int32_t(parameters_.size()); }
    AAX_IParameter* GetParameter(int32_t index) const;
    AAX_IParameter* GetParameterByID(AAX_CParamID id) const;
    // -1 when no parameter has the identifier.
    int32_t GetParameterIndex(AAX_CParamID id) const;

private:
    void unregisterAll();

    std::vector<std::unique_ptr<AAX_IParameter>> parameters_;
    // Hosts read values by identifier all the time: hashed, keyed by the parameters' own
    // identifiers (they live as long as their parameters).
    std::unordered_map<std::string_view, int32_t> byId_;
    AAX_IAutomationDelegate* delegate_ = nullptr;
};
