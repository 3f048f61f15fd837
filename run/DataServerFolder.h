#pragma once

// Deletes every entry directly inside the product's DataServer folder (Orvane/DataServer in
// the local application-data folder) that is not a directory, links as links. Subfolders
// and their contents stay; when Orvane or DataServer is itself a link nothing is deleted.
// Reports nothing and never throws: the upgrade goes on whatever happens here.
void EmptyDataServerFolder() noexcept;
