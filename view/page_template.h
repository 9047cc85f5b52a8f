// The fixed parts of the view page, between which the writer puts the title and the graph's data.
#ifndef VEXA_VIEW_PAGE_TEMPLATE_H_
#define VEXA_VIEW_PAGE_TEMPLATE_H_

/// From the document start to the text of <title>.
extern const char kPageBeforeTitle[];
/// From </title> (style, controls) to the text of the heading.
extern const char kPageBeforeHeading[];
/// From the end of the heading to the start of the data script, which defines `const VIEW = {...}`.
extern const char kPageBeforeData[];
/// The end of the data script and the page's own script up to its table of kind names.
extern const char kPageAfterData[];
/// After the kind names: the rest of the page's own script and the document end.
extern const char kPageAfterKindNames[];

#endif  // VEXA_VIEW_PAGE_TEMPLATE_H_
