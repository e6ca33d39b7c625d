// Slider with range and step beside a numeric value field, and the value
// field alone: typed numbers are clamped to the range; the field shows
// "###" until a value is set. Records belong to the application (Free...);
// their parts are widgets of the manager that point at them: free a record
// once its manager is gone.
#pragma once
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

struct NumberField;
using NumberChanged = void (*)(void *owner, int value, void *arg);

struct NumberFieldParams {
    double x, y, w, h;
    int min = 0, max = 100;
};

struct NumberField {
    TextBox *box = nullptr;
    int32_t min = 0, max = 100, value = 0;
    int32_t set = 0; // 0: no value yet ("###")
    NumberChanged changed = nullptr;
    void *changed_arg = nullptr;
    void *owner = nullptr; // handed to changed (the slider, or the field itself)
};

NumberField *CreateNumberField(WidgetManager *wm, const NumberFieldParams *p);
void FreeNumberField(NumberField *f);
void NumberFieldSet(NumberField *f, int value); // clamped; does not call changed
// Reads the field's text as typed: clamps it to the range, shows the result,
// calls changed when the value moved. A text that is no number restores the
// shown value. Called when the field's editing ends.
void NumberFieldCommit(NumberField *f);

struct SliderParams {
    double x, y, w, h; // track; the value field follows at the right when field_w > 0
    int min = 0, max = 100, step = 1;
    int field_w = 40;
};

struct Slider {
    DrawWidget *track = nullptr;
    NumberField *field = nullptr;
    int32_t min = 0, max = 100, step = 1, value = 0;
    int32_t set = 0;
    int32_t dragging = 0;
    NumberChanged changed = nullptr;
    void *changed_arg = nullptr;
};

Slider *CreateSlider(WidgetManager *wm, const SliderParams *p);
void FreeSlider(Slider *s);
void SliderSet(Slider *s, int value); // clamped to the range and onto a step; no callback
// Value for a pointer at content x on the track (nearest step).
int SliderValueAt(const Slider *s, int x);
