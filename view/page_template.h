// The fixed parts of the view page, between which the writer puts the title and the graph's data.
// The style and the script are kept as view/page/view.css and view/page/view.js and built into
// page_template.cc (from page_template.cc.in) when the build is configured.
#ifndef VEXA_VIEW_PAGE_TEMPLATE_H_
#define VEXA_VIEW_PAGE_TEMPLATE_H_

/// From the document start to the text of <title>.
extern const char kPageBeforeTitle[];
/// From </title> (style, the page's elements) to the data scripts.
extern const char kPageBeforeData[];
/// The page's own script and the document end.
extern const char kPageAfterData[];

#endif  // VEXA_VIEW_PAGE_TEMPLATE_H_
