/*
 * Builds a name, a controller number and LISTEN and RESET buttons for each learnable control, and
 * keeps them in step with the CC learn manager. The manager holds the mappings and the armed
 * control; the rows only display them and send clicks back. The order from order() drives both
 * construction and layout, and updateDisplay copies the manager's state into the rows.
 */
#include "editor/CCLearnRows.h"

#include "editor/OptionsControls.h"

// Widgets of one control; isButton is looked up once and later decides where the second heading
// goes.
struct CCLearnRows::Row
{
    ControlID control;
    bool isButton;
    juce::Label name, controller;
    juce::TextButton listen, reset;
};

const std::vector<CCLearnRows::ControlID>& CCLearnRows::order()
{
    static const std::vector<ControlID> ids = []
    {
        std::vector<ControlID> list;
        // Continuous controls must all come before the first button, because addRows inserts the
        // button heading only once. IDs must not repeat, as they also form the component IDs.
        for (int id : {0,  1,  2,  11, 16, 12, 17, 13, 14, 18, 15, 19, 20, 21, 22, 23, 24,
                       25, 26, 27, 28, 29, 30, 32, 10, 3,  4,  5,  6,  7,  8,  9,  31, 33})
            list.push_back(static_cast<ControlID>(id));
        return list;
    }();
    return ids;
}

CCLearnRows::CCLearnRows(CCLearnManager& manager, juce::Component& content) : ccLearn(manager)
{
    using namespace OptionsControls;
    setupLabel(knobsHeader, content, "cc.knobsHeader", "KNOBS & SLIDERS", subHeaderPoints);
    setupLabel(buttonsHeader, content, "cc.buttonsHeader", "BUTTONS & TOGGLES", subHeaderPoints);

    for (const auto control : order())
    {
        auto row = std::make_unique<Row>();
        row->control = control;
        row->isButton = CCLearnManager::isButtonControl(control);
        const auto id = "cc." + juce::String(static_cast<int>(control));
        setupLabel(row->name, content, id + ".name", CCLearnManager::getControlLabel(control), labelPoints);
        setupLabel(row->controller, content, id + ".controller", "--", labelPoints,
                   juce::Justification::centred);
        setupTextButton(row->listen, content, id + ".listen", "LISTEN");
        setupTextButton(row->reset, content, id + ".reset", "RESET");
        // Captures the control by value, since the loop variable is gone by the time of a click.
        row->listen.onClick = [this, control] { listenClicked(control); };
        row->reset.onClick = [this, control] { ccLearn.removeMapping(control); };
        rows.push_back(std::move(row));
    }
    updateDisplay();
}

CCLearnRows::~CCLearnRows() = default;

// LISTEN works as a switch: clicking it on the armed control cancels learning, and clicking it on
// another control arms that one.
void CCLearnRows::listenClicked(ControlID control)
{
    if (ccLearn.isLearning() && ccLearn.getLearningControl() == control)
    {
        ccLearn.cancelLearning();
        if (ccLearn.onChange)
            ccLearn.onChange();
    }
    else
    {
        // Arming another control replaces the armed one.
        ccLearn.beginLearning(control);
    }
    // Refreshes all rows, so that the LISTEN button of a control that was armed before goes off
    // too.
    updateDisplay();
}

void CCLearnRows::addSubHeader(OptionsColumn& column, juce::Label& header)
{
    // The column receives a callback that refers to the header, so it must not run after this
    // object is destroyed.
    column.addRow(OptionsColumn::rowHeight, [&header](juce::Rectangle<int> area) { header.setBounds(area); });
}

void CCLearnRows::addRows(OptionsColumn& column)
{
    bool buttonsStarted = false;
    addSubHeader(column, knobsHeader);
    for (auto& row : rows)
    {
        // The first button row brings its heading with it; later button rows find buttonsStarted
        // set.
        if (row->isButton && !buttonsStarted)
        {
            addSubHeader(column, buttonsHeader);
            buttonsStarted = true;
        }
        // Rows are added only in the constructor and live on the heap, so this pointer stays valid
        // as long as this object does.
        auto* r = row.get();
        column.addRow(OptionsColumn::rowHeight,
                      [r](juce::Rectangle<int> area)
                      {
                          const auto cells = OptionsColumn::ccLearnRow(area);
                          r->name.setBounds(cells.name);
                          r->controller.setBounds(cells.controller);
                          r->listen.setBounds(cells.listen);
                          r->reset.setBounds(cells.reset);
                      });
    }
}

void CCLearnRows::updateDisplay()
{
    const bool learning = ccLearn.isLearning();
    const auto armed = ccLearn.getLearningControl();
    for (auto& row : rows)
    {
        const int cc = ccLearn.getMappedController(row->control);
        // Zero is a valid controller number, so only a negative value reads as unmapped.
        row->controller.setText(cc >= 0 ? juce::String(cc) : juce::String("--"), juce::dontSendNotification);
        // The armed control counts only while learning is on. A notification here would fire the
        // button's onClick and so run listenClicked, changing the learning state during a mere
        // refresh.
        row->listen.setToggleState(learning && armed == row->control, juce::dontSendNotification);
    }
}
