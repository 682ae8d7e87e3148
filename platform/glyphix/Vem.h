#pragma once
// The interface-binding layer between the library and the host's font
// engine and graphics manager: it is initialised from the procedure lookup
// of the component start, holds the data stores that fonts read their
// bytes from, and reports its failures as TMBException.
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/glyphix/TamberInitializer.h"

namespace VEM {

class TMBException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes the engine reads: one block from an offset to the end.
class DataStore {
public:
    struct SBlock {
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        void (*release)(const SBlock&) = nullptr;
    };
    virtual ~DataStore() = default;
    virtual void Touch() = 0;
    // False (block untouched) when the offset is at or past the end.
    virtual bool GetBlock(std::uint32_t offset, SBlock& block) = 0;
};

using DataStoreRef = std::shared_ptr<DataStore>;

// Throws TMBException when the lookup is null or lacks the tables.
void Initialize(moxtamberinitializer::ProcLookup lookup);
void Shutdown();
bool IsInitialized();

// Takes ownership of the store; throws TMBException before Initialize or
// for a null store.
DataStoreRef RegisterDataStore(DataStore* store);

}  // namespace VEM
