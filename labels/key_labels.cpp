#include "labels/key_labels.hpp"

namespace tandro {

namespace {

int32_t pitchClass(int32_t keyRoot)
{
    return ((keyRoot % 12) + 12) % 12;
}

// A wheel position 1 to 12 and its letter, written by hand: no format can overflow four bytes.
void writeWheelLabel(char (&out)[4], int32_t number, char letter)
{
    int i = 0;
    if (number >= 10)
        out[i++] = '1';
    out[i++] = static_cast<char>('0' + number % 10);
    out[i++] = letter;
    out[i] = '\0';
}

} // namespace

const char* keyName(int32_t keyRoot)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names[pitchClass(keyRoot)];
}

const char* flatKeyName(int32_t keyRoot)
{
    static const char* const names[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    return names[pitchClass(keyRoot)];
}

const char* modeName(int32_t keyMode)
{
    return keyMode == 1 ? "MIN" : "MAJ";
}

void formatTagKey(char (&out)[4], int32_t keyRoot, int32_t keyMode, bool flats)
{
    const char* name = flats ? flatKeyName(keyRoot) : keyName(keyRoot);
    int i = 0;
    while (name[i] != '\0')
        out[i] = name[i], ++i;
    if (keyMode == 1)
        out[i++] = 'm';
    out[i] = '\0';
}

int32_t camelotNumber(int32_t keyRoot, int32_t keyMode)
{
    // A minor key sits on its relative major's number, three semitones up.
    const int32_t major = pitchClass(keyMode == 1 ? keyRoot + 3 : keyRoot);
    // Seven semitones per step round the circle of fifths; C major is number 8.
    return (major * 7 + 7) % 12 + 1;
}

void formatCamelot(char (&out)[4], int32_t keyRoot, int32_t keyMode)
{
    writeWheelLabel(out, camelotNumber(keyRoot, keyMode), keyMode == 1 ? 'A' : 'B');
}

void formatOpenKey(char (&out)[4], int32_t keyRoot, int32_t keyMode)
{
    // Open Key starts counting at C major, seven places after Camelot's 1.
    const int32_t number = (camelotNumber(keyRoot, keyMode) + 4) % 12 + 1;
    writeWheelLabel(out, number, keyMode == 1 ? 'm' : 'd');
}

} // namespace tandro
