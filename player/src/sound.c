/* The ring: SOUND_RING_BLOCKS blocks of one frame each, side by side, so that the DMA runs from
 * one into the next by itself; the frame interrupt only notes which block plays, and restarts
 * the DMA (emptying the FIFOs of what it read past the ring) when the ring wraps. Blocks are
 * mixed up to SOUND_BLOCKS_AHEAD ahead of the one playing; when none is ready at a frame, the
 * next block is played silent and counted as an underrun. */
#include "sound.h"

#include "dmg.h"
#include "gba_hw.h"
#include "player_status.h"

static int8_t ringLeft[SOUND_RING_BLOCKS * MIXER_MAX_SAMPLES_PER_FRAME] __attribute__((aligned(4)));
static int8_t ringRight[SOUND_RING_BLOCKS * MIXER_MAX_SAMPLES_PER_FRAME] __attribute__((aligned(4)));

static struct
{
    volatile uint32_t active, startPending, paused;
    volatile uint32_t held;   /* started, but not to play before sound_release */
    volatile uint32_t ending; /* no more blocks will come: running dry is the end, not an underrun */
    uint32_t blockSize;
    volatile uint32_t play;   /* block playing */
    volatile uint32_t queued; /* blocks mixed after it */
    volatile uint32_t playSeq;
    volatile uint32_t epoch; /* changes on every underrun, so that a block mixed across one is dropped */
    uint32_t mixEpoch;
    uint32_t mixSeq; /* sequence number of the block being mixed */
    int32_t gain[SOUND_RING_BLOCKS];
    uint32_t dmgUsed;
    uint8_t nr30, nr50;
    uint16_t savedSoundcntL;
} s;

/* Game Boy writes waiting for their sample: the sequence number of their block and the offset. */
typedef struct DmgEntry
{
    uint32_t seq;
    uint16_t offset;
    uint8_t reg, value;
} DmgEntry;

#define DMG_QUEUE 512u
static DmgEntry dmgQueue[DMG_QUEUE];
static volatile uint32_t dmgHead, dmgTail; /* head: next to apply; tail: next free */
static uint32_t timerOffset;               /* the offset timer 1 was set to fire at */

enum
{
    kSoundcntH = HW_SOUNDCNT_H_PSG_FULL | HW_SOUNDCNT_H_A_FULL | HW_SOUNDCNT_H_B_FULL | HW_SOUNDCNT_H_A_LEFT |
                 HW_SOUNDCNT_H_B_RIGHT,
    kDmaFifo = HW_DMA_DEST_FIXED | HW_DMA_REPEAT | HW_DMA_WORDS | HW_DMA_START_FIFO | HW_DMA_ENABLE,
    kBiasMiddle = 0x0200 /* the output's resting level, 9-bit resolution */
};

void sound_init(void)
{
    HW_SOUNDCNT_X = HW_SOUNDCNT_X_MASTER;
    HW_SOUNDBIAS = kBiasMiddle;
    HW_SOUNDCNT_L = 0;
    HW_SOUNDCNT_H = kSoundcntH | HW_SOUNDCNT_H_A_RESET | HW_SOUNDCNT_H_B_RESET;
    HW_TM2CNT_H = 0;
    HW_TM3CNT_H = 0;
    HW_TM2CNT_L = 0;
    HW_TM3CNT_L = 0;
    HW_TM3CNT_H = HW_TM_ENABLE | HW_TM_CASCADE;
    HW_TM2CNT_H = HW_TM_ENABLE;
}

uint32_t sound_cycles(void)
{
    uint32_t high, low;
    do {
        high = HW_TM3CNT_L;
        low = HW_TM2CNT_L;
    } while (high != HW_TM3CNT_L);
    return high << 16 | low;
}

static void stopDma(void)
{
    HW_DMA1CNT_H = 0;
    HW_DMA2CNT_H = 0;
    HW_SOUNDCNT_H = kSoundcntH | HW_SOUNDCNT_H_A_RESET | HW_SOUNDCNT_H_B_RESET;
}

static void startDmaAt(uint32_t block)
{
    stopDma();
    HW_DMA1SAD = (uint32_t)(uintptr_t)(ringLeft + block * s.blockSize);
    HW_DMA1DAD = HW_FIFO_A;
    HW_DMA2SAD = (uint32_t)(uintptr_t)(ringRight + block * s.blockSize);
    HW_DMA2DAD = HW_FIFO_B;
    HW_DMA1CNT_H = kDmaFifo;
    HW_DMA2CNT_H = kDmaFifo;
}

static void silenceDmg(void)
{
    HW_SOUNDCNT_L = 0;
    HW_REG8(HW_NR30) = 0;
    HW_REG8(HW_NR12) = 0;
    HW_REG8(HW_NR22) = 0;
    HW_REG8(HW_NR32) = 0;
    HW_REG8(HW_NR42) = 0;
    s.nr30 = 0;
    s.nr50 = 0;
}

static void stopTimer1(void)
{
    HW_TM1CNT_H = 0;
    HW_IE &= (uint16_t)~HW_IRQ_TIMER1;
}

void sound_start(MixerRate rate)
{
    sound_stop();
    s.blockSize =
        rate.samples_per_frame <= MIXER_MAX_SAMPLES_PER_FRAME ? rate.samples_per_frame : MIXER_MAX_SAMPLES_PER_FRAME;
    for (uint32_t i = 0; i < SOUND_RING_BLOCKS * MIXER_MAX_SAMPLES_PER_FRAME; ++i)
        ringLeft[i] = ringRight[i] = 0;
    for (uint32_t i = 0; i < SOUND_RING_BLOCKS; ++i)
        s.gain[i] = 256;
    s.play = 0;
    s.queued = 0;
    s.playSeq = 0;
    s.mixEpoch = s.epoch;
    s.ending = 0;
    dmgHead = dmgTail = 0;
    HW_TM0CNT_H = 0;
    HW_TM0CNT_L = (uint16_t)(65536u - rate.cycles_per_sample);
    s.startPending = 1;
    s.held = 1;
    s.active = 1;
}

void sound_release(void)
{
    s.held = 0;
}

void sound_stop(void)
{
    s.active = 0;
    s.startPending = 0;
    s.held = 0;
    s.paused = 0;
    HW_TM0CNT_H = 0;
    stopDma();
    stopTimer1();
    silenceDmg();
    s.queued = 0;
}

void sound_pause(int paused)
{
    if (!s.active || s.paused == (uint32_t)(paused != 0))
        return;
    if (paused) {
        s.paused = 1;
        HW_TM0CNT_H = 0;
        stopDma();
        stopTimer1();
        s.savedSoundcntL = HW_SOUNDCNT_L;
        HW_SOUNDCNT_L = 0;
    } else {
        HW_SOUNDCNT_L = s.savedSoundcntL;
        s.paused = 0;
        s.startPending = 2; /* resume with the next block at the next frame */
    }
}

void sound_end_of_track(void)
{
    s.ending = 1;
}

unsigned sound_blocks_queued(void)
{
    return s.active ? s.queued : 0;
}

static void applyDmg(unsigned reg, unsigned value)
{
    DmgWrite write = dmg_map(reg, value);
    switch (write.kind) {
    case DMG_REGISTER:
        if (write.address == HW_NR30)
            s.nr30 = write.value;
        HW_REG8(write.address) = write.value;
        break;
    case DMG_WAVE:
        /* The CPU reaches the bank that is not playing: write it, swap, write the other. */
        HW_REG8(write.address) = write.value;
        HW_REG8(HW_NR30) = s.nr30 ^ HW_NR30_BANK;
        HW_REG8(write.address) = write.value;
        HW_REG8(HW_NR30) = s.nr30;
        break;
    case DMG_VOLUME:
        s.nr50 = write.value;
        HW_REG8(HW_NR50) = dmg_fade_volume(write.value, s.gain[s.play]);
        break;
    case DMG_POWER:
        if (!(write.value & 0x80))
            silenceDmg();
        break;
    case DMG_IGNORED:
        break;
    }
}

/* Applies the queued writes due by `offset` of the block playing, and sets timer 1 for the next. */
static void releaseDmg(uint32_t offset)
{
    stopTimer1();
    while (dmgHead != dmgTail) {
        const DmgEntry *entry = &dmgQueue[dmgHead % DMG_QUEUE];
        int32_t ahead = (int32_t)(entry->seq - s.playSeq);
        if (ahead > 0)
            return;
        if (ahead == 0 && entry->offset > offset) {
            timerOffset = entry->offset;
            HW_TM1CNT_L = (uint16_t)(65536u - (entry->offset - offset));
            HW_TM1CNT_H = HW_TM_ENABLE | HW_TM_IRQ | HW_TM_CASCADE;
            HW_IE |= HW_IRQ_TIMER1;
            return;
        }
        applyDmg(entry->reg, entry->value);
        dmgHead++;
    }
}

void sound_on_timer1(void)
{
    if (s.active && !s.paused)
        releaseDmg(timerOffset);
}

void sound_on_vblank(void)
{
    if (!s.active || s.paused || s.held)
        return;
    if (s.startPending) {
        /* The first block, or the one after the pause, starts with this frame. */
        if (s.startPending == 2) {
            if (s.queued) {
                s.queued--;
            } else {
                player_status.underruns++;
                s.epoch++;
            }
            s.play = (s.play + 1) % SOUND_RING_BLOCKS;
            s.playSeq++;
        }
        s.startPending = 0;
        startDmaAt(s.play);
        HW_TM0CNT_H = HW_TM_ENABLE;
    } else {
        uint32_t next = (s.play + 1) % SOUND_RING_BLOCKS;
        if (s.queued) {
            s.queued--;
        } else {
            /* Nothing mixed: play silence rather than an old block. */
            if (!s.ending)
                player_status.underruns++;
            s.epoch++;
            int8_t *left = ringLeft + next * s.blockSize, *right = ringRight + next * s.blockSize;
            for (uint32_t i = 0; i < s.blockSize; ++i)
                left[i] = right[i] = 0;
        }
        s.play = next;
        s.playSeq++;
        if (next == 0)
            startDmaAt(0);
    }
    if (s.nr50)
        HW_REG8(HW_NR50) = dmg_fade_volume(s.nr50, s.gain[s.play]);
    releaseDmg(0);
}

static uint32_t mixBlock(void)
{
    return (s.play + s.queued + 1) % SOUND_RING_BLOCKS;
}

int8_t *sound_block_left(void)
{
    if (!s.active || s.paused || s.queued >= SOUND_BLOCKS_AHEAD)
        return 0;
    s.mixEpoch = s.epoch;
    s.mixSeq = s.playSeq + s.queued + 1;
    return ringLeft + mixBlock() * s.blockSize;
}

int8_t *sound_block_right(void)
{
    return ringRight + mixBlock() * s.blockSize;
}

void sound_block_done(int32_t gain)
{
    HW_IME = 0;
    if (s.active && s.mixEpoch == s.epoch) {
        s.gain[mixBlock()] = gain;
        s.queued++;
    }
    HW_IME = 1;
    player_status.buffers_mixed++;
}

void sound_dmg_write(void *context, unsigned reg, unsigned value, unsigned offset)
{
    (void)context;
    if (dmgTail - dmgHead >= DMG_QUEUE) {
        /* The queue is full: this write cannot wait for its sample. */
        applyDmg(reg, value);
        return;
    }
    DmgEntry *entry = &dmgQueue[dmgTail % DMG_QUEUE];
    entry->seq = s.mixSeq;
    entry->offset = (uint16_t)offset;
    entry->reg = (uint8_t)reg;
    entry->value = (uint8_t)value;
    dmgTail++;
}
