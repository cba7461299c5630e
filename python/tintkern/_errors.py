"""The exceptions the package raises for the engine's and the host's errors."""


class TintkernError(Exception):
    """Base of the errors below."""


class LibraryError(TintkernError):
    """A library call returned a status other than TK_OK.

    ``name`` is the status's name in the C header ("TK_ERR_RESOURCE"),
    ``status`` its number (768).
    """

    def __init__(self, message, name, status):
        super().__init__(message)
        self.name = name
        self.status = status


class StoreError(TintkernError):
    """The resource store is missing, unreadable or lacks a resource."""


class ImageError(TintkernError):
    """A picture cannot be read (missing, damaged, unknown format or layout)."""
