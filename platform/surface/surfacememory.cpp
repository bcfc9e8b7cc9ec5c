#include "platform/surface/surfacememory.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace surface {

namespace {
// A fresh zeroed block comes from calloc: large ones are new pages the
// kernel has zeroed, so pages a surface never uses are never touched. The
// block is over-allocated by one alignment and its data start rounded up.
struct Block
{
    void* base = nullptr;
    uint8_t* data = nullptr;
};

Block allocateBlock(size_t bytes, SurfaceMemory::Contents contents)
{
    constexpr size_t kAlignment = SurfaceMemory::kPitchAlignment;
    Block block;
    block.base = contents == SurfaceMemory::Contents::Zeroed ? std::calloc(1, bytes + kAlignment)
                                                             : std::malloc(bytes + kAlignment);
    if (block.base) {
        const auto address = reinterpret_cast<uintptr_t>(block.base);
        block.data = reinterpret_cast<uint8_t*>((address + kAlignment - 1) / kAlignment * kAlignment);
    }
    return block;
}

// Free blocks by capacity. Surfaces are made and dropped on the GUI thread
// and on stream threads alike, so every access is locked.
class BlockPool
{
public:
    static BlockPool& instance()
    {
        // Never destroyed: surfaces of static objects may go after it would.
        static BlockPool* pool = new BlockPool;
        return *pool;
    }

    // A block of at least bytes and at most kMaxReuseFactor times that, or null.
    Block take(size_t bytes, size_t* capacity)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_blocks.lower_bound(bytes);
        if (it == m_blocks.end() || it->first / SurfaceMemory::kMaxReuseFactor > bytes)
            return Block();
        const Block block = it->second;
        *capacity = it->first;
        m_pooled -= it->first;
        m_blocks.erase(it);
        return block;
    }

    // Keeps the block, or frees it when the pool is full.
    void give(const Block& block, size_t capacity)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pooled + capacity <= SurfaceMemory::kMaxPooledBytes) {
                m_blocks.emplace(capacity, block);
                m_pooled += capacity;
                return;
            }
        }
        std::free(block.base);
    }

    size_t pooled()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pooled;
    }

private:
    std::mutex m_mutex;
    std::multimap<size_t, Block> m_blocks;
    size_t m_pooled = 0;
};
} // namespace

SurfaceMemory::SurfaceMemory(size_t bytes, Contents contents)
{
    if (bytes == 0)
        return;
    size_t capacity = bytes;
    Block block = BlockPool::instance().take(bytes, &capacity);
    if (block.base) {
        if (contents == Contents::Zeroed)
            std::memset(block.data, 0, bytes);
    } else {
        block = allocateBlock(bytes, contents);
        if (!block.base)
            return;
    }
    m_base = block.base;
    m_data = block.data;
    m_size = bytes;
    m_capacity = capacity;
}

SurfaceMemory::~SurfaceMemory()
{
    release();
}

void SurfaceMemory::release()
{
    if (m_base)
        BlockPool::instance().give(Block{m_base, m_data}, m_capacity);
    m_base = nullptr;
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

SurfaceMemory::SurfaceMemory(SurfaceMemory&& other) noexcept
    : m_base(std::exchange(other.m_base, nullptr))
    , m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

SurfaceMemory& SurfaceMemory::operator=(SurfaceMemory&& other) noexcept
{
    if (this != &other) {
        release();
        m_base = std::exchange(other.m_base, nullptr);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

size_t SurfaceMemory::pooledBytes()
{
    return BlockPool::instance().pooled();
}

} // namespace surface
