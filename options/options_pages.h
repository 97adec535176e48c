#pragma once
// The 22 pages of the options panel and their controls, each named as the code that wires it
// expects. The pages are laid out by Qt layouts, so that they hold their texts in every language.

class QComboBox;
class QStackedWidget;

// Adds the pages to pages in the order of the page control; the interface-language box moves onto
// the Setup page.
void BuildOptionPages(QStackedWidget& pages, QComboBox& language);
